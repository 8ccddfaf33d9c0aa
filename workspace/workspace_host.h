// What the picture list needs from the window it lives in: the tab control,
// the menu, repaints, the file dialogs and the two drawing calls. The Windows
// build implements it in ui/; tests use a recording host.
#pragma once

#include <string>

#include "picture/display.h"

namespace tarnwell {

class Picture;
struct PictureTab;

class WorkspaceHost {
public:
    virtual ~WorkspaceHost() = default;

    virtual void InsertTab(int index, const std::string& label) = 0;  // TCM_INSERTITEMA
    virtual void DeleteTab(int index) = 0;                            // TCM_DELETEITEM
    // TCM_SETCURFOCUS. When the selection really changes, the tab control
    // reports it and the window runs PictureList::OnTabChanged before this
    // returns; a recording host must do the same.
    virtual void SetCurrentTab(int index) = 0;
    virtual void EnableCommand(int commandId, bool enabled) = 0;  // EnableMenuItem, MF_ENABLED / MF_GRAYED
    virtual void CheckCommand(int commandId, bool checked) = 0;   // CheckMenuItem
    virtual void Invalidate() = 0;  // the main window's whole client area, without erasing

    // File, Open: true with the chosen path, false when cancelled or failed.
    virtual bool AskOpenPath(std::string* path) = 0;
    // The save dialog for the JPEG file, starting with `defaultName`.
    virtual bool AskSavePath(const std::string& defaultName, std::string* path) = 0;

    // The view (drawn in the window from the current entry's scroll origin).
    virtual void PaintPicture(const Picture& picture, const PictureTab& tab) = 0;
    virtual void DrawRectangles(const Picture& picture, const PictureTab& tab, bool animated) = 0;

    // Where pictures make their palettes and device bitmaps and speak.
    virtual Display& display() = 0;
};

}  // namespace tarnwell
