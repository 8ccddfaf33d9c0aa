// The picture list's window: tab control messages, menu states, repaints,
// the common file dialogs and the picture view's drawing, all in Win32.
#pragma once

#include "ui/gdi_display.h"
#include "workspace/workspace_host.h"

namespace tarnwell::ui {

class Win32WorkspaceHost : public WorkspaceHost {
public:
    void InsertTab(int index, const std::string& label) override;
    void DeleteTab(int index) override;
    void SetCurrentTab(int index) override;
    void EnableCommand(int commandId, bool enabled) override;
    void CheckCommand(int commandId, bool checked) override;
    void Invalidate() override;
    bool AskOpenPath(std::string* path) override;
    bool AskSavePath(const std::string& defaultName, std::string* path) override;
    void PaintPicture(const Picture& picture, const PictureTab& tab) override;
    void DrawRectangles(const Picture& picture, const PictureTab& tab, bool animated) override;
    Display& display() override { return display_; }

private:
    GdiDisplay display_;
};

}  // namespace tarnwell::ui
