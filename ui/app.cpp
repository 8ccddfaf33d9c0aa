/*
 * Hands every caller one shared application record.
 */
#include "ui/app.h"

namespace tarnwell::ui {

// The reference stays valid until static destruction at exit.
Application& App() {
    static Application application;
    return application;
}

}  // namespace tarnwell::ui
