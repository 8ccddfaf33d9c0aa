// Recording WorkspaceHost for the picture list's native tests.
#include "tests/support/recording_host.h"

#include "workspace/picture_list.h"

namespace tarnwell::test {

namespace {

// The file name of a path with either kind of slash, for readable records.
std::string ShortName(const std::string& path) {
    // Cutting at the last slash of either kind turns "a\b/c.bmp" into "c.bmp".
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The index must lie between 0 and the number of tabs. The selection stays with its tab, not its
// position: with tab 1 selected, an insert at 1 moves the selection to 2.
void RecordingHost::InsertTab(int index, const std::string& label) {
    calls.push_back("InsertTab " + std::to_string(index) + " " + label);
    tabLabels.insert(tabLabels.begin() + index, label);
    // A tab control selects the first tab inserted into an empty strip, and
    // reports nothing.
    if (selection < 0 && tabLabels.size() == 1) selection = 0;
    else if (index <= selection) ++selection;
}

// Deleting the selected tab leaves none selected and does not notify the list, so the next
// SetCurrentTab with a valid index counts as a change. Deleting tab 0 while 2 is selected makes
// the selection 1.
void RecordingHost::DeleteTab(int index) {
    calls.push_back("DeleteTab " + std::to_string(index));
    tabLabels.erase(tabLabels.begin() + index);
    if (index == selection) selection = -1;
    else if (index < selection) --selection;
}

void RecordingHost::SetCurrentTab(int index) {
    calls.push_back("SetCurrentTab " + std::to_string(index));
    // Choosing the tab already selected is recorded but does not run OnTabChanged.
    if (index == selection) return;
    // The selection is updated before the callback, so a nested SetCurrentTab with the same index
    // returns early instead of recursing.
    selection = index;
    if (list_ != nullptr) list_->OnTabChanged(index);
}

void RecordingHost::EnableCommand(int commandId, bool on) {
    calls.push_back("Enable " + std::to_string(commandId) + (on ? " 1" : " 0"));
    enabled[commandId] = on;
}

void RecordingHost::CheckCommand(int commandId, bool on) {
    calls.push_back("Check " + std::to_string(commandId) + (on ? " 1" : " 0"));
    checked[commandId] = on;
}

bool RecordingHost::AskOpenPath(std::string* path) {
    calls.push_back("AskOpenPath");
    if (openReplies.empty()) return false;
    // The reply is copied because pop_front destroys the queued one. A declined reply is used up
    // too, and leaves *path as it was.
    DialogReply reply = openReplies.front();
    openReplies.pop_front();
    if (reply.accepted) *path = reply.path;
    return reply.accepted;
}

bool RecordingHost::AskSavePath(const std::string& defaultName, std::string* path) {
    calls.push_back("AskSavePath " + defaultName);
    // The default name is kept even when the dialog then counts as cancelled.
    saveDefaults.push_back(defaultName);
    if (saveReplies.empty()) return false;
    DialogReply reply = saveReplies.front();
    saveReplies.pop_front();
    if (reply.accepted) *path = reply.path;
    return reply.accepted;
}

void RecordingHost::PaintPicture(const Picture& picture, const PictureTab&) {
    calls.push_back("Paint " + ShortName(picture.path));
}

void RecordingHost::DrawRectangles(const Picture& picture, const PictureTab&, bool animated) {
    calls.push_back("Draw " + ShortName(picture.path) + (animated ? " animated" : " static"));
}

bool RecordingHost::Enabled(int commandId) const {
    // Looking up with find keeps the map unchanged, so a command never set reads as false and
    // stays absent.
    auto it = enabled.find(commandId);
    return it != enabled.end() && it->second;
}

bool RecordingHost::Checked(int commandId) const {
    auto it = checked.find(commandId);
    return it != checked.end() && it->second;
}

}  // namespace tarnwell::test
