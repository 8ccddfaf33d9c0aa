// The picture list's window operations in Win32: tab control messages, menu
// states, repaints, the common open and save dialogs, and the picture view.
#include "ui/win32_workspace_host.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <cstring>

#include "ui/app.h"
#include "ui/picture_view.h"

namespace tarnwell::ui {

namespace {

// Filters in the dialogs' form: description, pattern, each null-ended, and a
// further null after them.
constexpr char kOpenFilter[] = "Bitmaps (*.BMP)\0*.BMP\0";
constexpr char kSaveFilter[] = "JPEG (*.JPG)\0*.JPG\0";

constexpr char kNameTooLong[] = "The file name is too long: at most 259 characters fit.";

// The window a file dialog is modal to: a dialog open over the main window
// (the Encode dialog asks for its output file), else the main window. Owned by
// the main window while another modal dialog is up, the file dialog would leave
// that dialog usable meanwhile, and on closing would enable the main window and
// raise it over that dialog.
HWND FileDialogOwner() {
    HWND popup = GetLastActivePopup(App().mainWindow);
    if (popup != nullptr && IsWindowVisible(popup) && IsWindowEnabled(popup)) return popup;
    return App().mainWindow;
}

OPENFILENAMEA FileDialogFields(const char* filter, char* buffer) {
    OPENFILENAMEA ofn;
    std::memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = FileDialogOwner();
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = MAX_PATH;
    return ofn;
}

int CurrentSelection() { return static_cast<int>(SendMessageA(App().tabControl, TCM_GETCURSEL, 0, 0)); }

}  // namespace

void Win32WorkspaceHost::InsertTab(int index, const std::string& label) {
    KeepPictureOverTabControl();
    TCITEMA item;
    std::memset(&item, 0, sizeof item);
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>(label.c_str());  // the tab control copies the text
    item.iImage = -1;
    SendMessageA(App().tabControl, TCM_INSERTITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

void Win32WorkspaceHost::DeleteTab(int index) {
    SendMessageA(App().tabControl, TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
    // The closed picture was drawn over the tab control, which repaints only
    // its strip when a tab goes: the whole window is drawn again, so that
    // neither the picture, its rectangles nor the old tab stay on the screen
    // (after the last close nothing else would draw over them).
    RedrawWindow(App().mainWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void Win32WorkspaceHost::SetCurrentTab(int index) {
    PictureList& list = App().pictures;
    const int before = CurrentSelection();
    const int sequences = list.TabChangeCount();
    SendMessageA(App().tabControl, TCM_SETCURFOCUS, static_cast<WPARAM>(index), 0);
    // The tab control reports a changed selection with TCN_SELCHANGE, and the
    // window runs the tab-change sequence. Not every tab control reports a
    // selection moved from "none" (after the selected tab was deleted); run
    // the sequence here then, so the list and the view follow the selection.
    const int after = CurrentSelection();
    if (after != before && after >= 0 && list.TabChangeCount() == sequences) list.OnTabChanged(after);
}

void Win32WorkspaceHost::EnableCommand(int commandId, bool enabled) {
    EnableMenuItem(GetMenu(App().mainWindow), static_cast<UINT>(commandId),
                   static_cast<UINT>(MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED)));
}

void Win32WorkspaceHost::CheckCommand(int commandId, bool checked) {
    CheckMenuItem(GetMenu(App().mainWindow), static_cast<UINT>(commandId),
                  static_cast<UINT>(MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED)));
}

void Win32WorkspaceHost::Invalidate() { InvalidateRect(App().mainWindow, nullptr, FALSE); }

bool Win32WorkspaceHost::AskOpenPath(std::string* path) {
    char buffer[MAX_PATH] = {};
    OPENFILENAMEA ofn = FileDialogFields(kOpenFilter, buffer);
    if (!GetOpenFileNameA(&ofn)) {
        if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) display_.ShowMessage(kNameTooLong);
        return false;
    }
    *path = buffer;
    return true;
}

bool Win32WorkspaceHost::AskSavePath(const std::string& defaultName, std::string* path) {
    char buffer[MAX_PATH] = {};
    std::strncpy(buffer, defaultName.c_str(), MAX_PATH - 1);
    OPENFILENAMEA ofn = FileDialogFields(kSaveFilter, buffer);
    ofn.Flags = OFN_OVERWRITEPROMPT;
    if (!GetSaveFileNameA(&ofn)) {
        if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) display_.ShowMessage(kNameTooLong);
        return false;
    }
    *path = buffer;
    return true;
}

void Win32WorkspaceHost::PaintPicture(const Picture& picture, const PictureTab& tab) {
    ui::PaintPicture(picture, tab);
}

void Win32WorkspaceHost::DrawRectangles(const Picture& picture, const PictureTab& tab, bool animated) {
    ui::DrawRectangles(picture, tab, animated);
}

}  // namespace tarnwell::ui
