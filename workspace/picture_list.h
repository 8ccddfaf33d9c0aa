// The workspace: the ordered open pictures, one tab each, the current one,
// the drag anchor and client size the view uses, and the sample percentage.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "ratecontrol/sampler.h"
#include "workspace/encode_report.h"
#include "workspace/workspace_host.h"

namespace tarnwell {

struct PictureTab {
    std::unique_ptr<Picture> picture;
    std::string label;  // the file-name part of the path: after the last backslash
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    bool showRectangles = false;
};

class PictureList {
public:
    explicit PictureList(WorkspaceHost& host) : host_(host) {}
    ~PictureList();  // releases every entry, each picture after its worker ended

    // File, Open: asks for a path, then opens it as OpenPictureFile does.
    void OpenPicture();
    // Opens a file named by the user (in the open dialog, on the command line,
    // dropped on the window): the open-time check, which tells the user why a
    // file is refused, then AddPicture. True when the picture was added.
    bool OpenPictureFile(const std::string& path);
    // Loads the picture and gives it a tab of its own, the new current one.
    // When there is no memory for its pixels it says so and adds nothing
    // (false).
    bool AddPicture(const char* path);
    void CloseCurrentPicture();
    void SelectPicture(int index);
    void SelectCurrentPicture();
    void ApplySamplePercent(int index);
    void ApplySamplePercentToCurrent();
    void ToggleRectangles(bool toggle);
    // Asks for the output file and encodes the current picture; quality and
    // size come back as Picture::EncodePicture leaves them. Cancelled: both
    // unchanged. A picture whose load failed asks nothing and sets size -1.
    // When the file could not be written, `failure` (if given) says why.
    void EncodeCurrentPicture(int& quality, int& size, std::string* failure = nullptr);
    // Asks for the output file and writes the current picture at the highest
    // quality whose whole file is at most `kbytes` KBytes; `quality` and
    // `bytes` get what was written. Cancelled, or no quality fits: nothing is
    // written, and an existing file stays as it was. When the file could not
    // be written, `failure` (if given) says why.
    EncodeOutcome EncodeCurrentPictureWithinSize(int kbytes, int& quality, int32_t& bytes, std::string* failure = nullptr);
    std::string DefaultOutputName() const;
    // The chosen output path, or false when the save dialog was cancelled.
    bool AskOutputPath(std::string* path);

    // The tab-change sequence: SelectPicture, ApplySamplePercent,
    // ToggleRectangles(false). Run by the window on TCN_SELCHANGE.
    void OnTabChanged(int index);

    // The view's operations on the list.
    void DragTo(int x, int y);
    void ResizeView(int width, int height);

    bool empty() const { return tabs.empty(); }
    // The current entry, or null while the list is empty.
    PictureTab* CurrentTab();
    Picture* CurrentPicture();
    // How many tab-change sequences have run; lets a host tell whether the
    // tab control reported a selection change it made.
    int TabChangeCount() const { return tabChangeCount_; }

    std::vector<std::unique_ptr<PictureTab>> tabs;
    int32_t current = 0;
    int32_t dragX = -1;
    int32_t dragY = -1;
    int32_t clientWidth = 0;
    int32_t clientHeight = 0;
    int32_t samplePercent = kDefaultSamplePercent;
    // The Encode dialog's "Never larger than this size": off at start, kept
    // for the run, never stored.
    bool neverLargerThanSize = false;

private:
    bool IsEntry(int index) const { return index >= 0 && index < static_cast<int>(tabs.size()); }
    void SetPictureCommands(bool enabled);
    void SetSwapCommand(const Picture& picture);

    WorkspaceHost& host_;
    int tabChangeCount_ = 0;
};

// The tab label for a path: the characters after the last backslash.
std::string TabLabelFor(const std::string& path);

}  // namespace tarnwell
