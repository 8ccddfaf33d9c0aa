// A WorkspaceHost that keeps a tab strip and a menu of its own, answers the
// file dialogs from scripted replies, and records every call in order.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "tests/support/fake_display.h"
#include "workspace/workspace_host.h"

namespace tarnwell {
class PictureList;
}

namespace tarnwell::test {

class RecordingHost : public WorkspaceHost {
public:
    struct DialogReply {
        bool accepted = false;
        std::string path;
    };

    // Like the real tab control, a selection change made by SetCurrentTab
    // runs the list's tab-change sequence before SetCurrentTab returns.
    void Attach(PictureList* list) { list_ = list; }

    void InsertTab(int index, const std::string& label) override;
    void DeleteTab(int index) override;
    void SetCurrentTab(int index) override;
    void EnableCommand(int commandId, bool enabled) override;
    void CheckCommand(int commandId, bool checked) override;
    void Invalidate() override { calls.push_back("Invalidate"); }
    bool AskOpenPath(std::string* path) override;
    bool AskSavePath(const std::string& defaultName, std::string* path) override;
    void PaintPicture(const Picture& picture, const PictureTab& tab) override;
    void DrawRectangles(const Picture& picture, const PictureTab& tab, bool animated) override;
    Display& display() override { return fakeDisplay; }

    // Menu state as the host last set it; commands never touched are absent.
    bool Enabled(int commandId) const;
    bool Checked(int commandId) const;
    void ClearCalls() { calls.clear(); }

    FakeDisplay fakeDisplay;
    std::vector<std::string> tabLabels;  // the tab strip, in order
    int selection = -1;                  // the strip's selected tab, -1 for none
    std::map<int, bool> enabled;
    std::map<int, bool> checked;
    std::deque<DialogReply> openReplies;  // one per AskOpenPath; none left: cancelled
    std::deque<DialogReply> saveReplies;  // one per AskSavePath; none left: cancelled
    std::vector<std::string> saveDefaults;  // the default names the save dialog got
    // Every call as text, e.g. "Enable 32774 1", "Paint a.bmp", "Draw a.bmp animated".
    std::vector<std::string> calls;

private:
    PictureList* list_ = nullptr;
};

}  // namespace tarnwell::test
