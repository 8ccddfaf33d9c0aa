// The picture list: adding, closing and selecting pictures, the tab-change
// sequence, the menu rules for the picture commands, the output name and the
// encode request, and the view's pan and resize rules. Everything the window
// system does for it goes through the WorkspaceHost.
#include "workspace/picture_list.h"

#include "resources/resource.h"
#include "files/file_path.h"
#include "files/output_name.h"
#include "picture/bitmap_file.h"
#include "workspace/encode_to_file.h"
#include "workspace/view_geometry.h"

namespace tarnwell {

namespace {

// The picture commands, in the order they are enabled and grayed.
constexpr int kPictureCommands[] = {IDM_CLOSE, IDM_ENCODE_PICTURE, IDM_DISPLAY_RECTANGLES, IDM_IMAGE_INFORMATION,
                                    IDM_SWAP_RGB};

}  // namespace

std::string TabLabelFor(const std::string& path) {
    return SplitPath(path, "\\").name;  // what follows the last backslash
}

PictureList::~PictureList() {
    // Each picture waits for its worker as it goes.
    while (!tabs.empty()) tabs.pop_back();
}

PictureTab* PictureList::CurrentTab() { return IsEntry(current) ? tabs[static_cast<size_t>(current)].get() : nullptr; }

Picture* PictureList::CurrentPicture() {
    PictureTab* tab = CurrentTab();
    return tab != nullptr ? tab->picture.get() : nullptr;
}

void PictureList::SetPictureCommands(bool enabled) {
    for (int command : kPictureCommands) host_.EnableCommand(command, enabled);
}

void PictureList::SetSwapCommand(const Picture& picture) {
    host_.EnableCommand(IDM_SWAP_RGB, picture.infoHeader.biBitCount != 8);
}

void PictureList::OpenPicture() {
    std::string path;
    if (!host_.AskOpenPath(&path)) return;
    OpenPictureFile(path);
}

bool PictureList::OpenPictureFile(const std::string& path) {
    if (!IsAcceptableBitmapFile(path.c_str(), host_.display())) return false;
    return AddPicture(path.c_str());
}

bool PictureList::AddPicture(const char* path) {
    auto tab = std::make_unique<PictureTab>();
    tab->picture = std::make_unique<Picture>(path, samplePercent, host_.display());
    if (tab->picture->fileLayout.fault == BitmapFault::kOutOfMemory) {
        // A tab without pixels could show and code nothing: say why instead.
        host_.display().ShowMessage(FaultMessage(tab->picture->path, tab->picture->fileLayout));
        return false;
    }
    tab->label = TabLabelFor(tab->picture->path);
    tabs.push_back(std::move(tab));
    current = static_cast<int32_t>(tabs.size()) - 1;
    host_.InsertTab(current, tabs.back()->label);
    host_.SetCurrentTab(current);
    // The tab-change sequence may have run; the new entry is current again.
    if (PictureTab* shown = CurrentTab()) host_.PaintPicture(*shown->picture, *shown);
    if (tabs.size() == 1) {
        for (int command : kPictureCommands) {
            if (command != IDM_SWAP_RGB) host_.EnableCommand(command, true);
        }
        SetSwapCommand(*tabs.front()->picture);
    }
    return true;
}

void PictureList::CloseCurrentPicture() {
    if (IsEntry(current)) {
        host_.DeleteTab(current);
        // Out of the list first, so that nothing reaches the entry while its
        // picture waits for its worker.
        std::unique_ptr<PictureTab> closed = std::move(tabs[static_cast<size_t>(current)]);
        tabs.erase(tabs.begin() + current);
        closed.reset();
    }
    current = 0;
    if (!tabs.empty()) {
        host_.SetCurrentTab(0);
    } else {
        SetPictureCommands(false);
    }
}

void PictureList::SelectPicture(int index) {
    if (!IsEntry(index)) return;
    current = index;
    PictureTab& tab = *tabs[static_cast<size_t>(index)];
    host_.PaintPicture(*tab.picture, tab);
    if (tab.showRectangles) host_.DrawRectangles(*tab.picture, tab, false);
    SetSwapCommand(*tab.picture);
}

void PictureList::SelectCurrentPicture() {
    if (!tabs.empty()) SelectPicture(current);
}

void PictureList::ApplySamplePercent(int index) {
    if (IsEntry(index)) tabs[static_cast<size_t>(index)]->picture->Resample(samplePercent);
}

void PictureList::ApplySamplePercentToCurrent() {
    if (!tabs.empty()) ApplySamplePercent(current);
}

void PictureList::ToggleRectangles(bool toggle) {
    PictureTab* tab = CurrentTab();
    if (tab == nullptr) return;
    if (toggle) {
        tab->showRectangles = !tab->showRectangles;
        if (tab->showRectangles) host_.DrawRectangles(*tab->picture, *tab, true);
    }
    host_.CheckCommand(IDM_DISPLAY_RECTANGLES, tab->showRectangles);
    host_.Invalidate();
}

void PictureList::OnTabChanged(int index) {
    if (!IsEntry(index)) return;
    ++tabChangeCount_;
    SelectPicture(index);
    ApplySamplePercent(index);
    ToggleRectangles(false);
}

std::string PictureList::DefaultOutputName() const {
    if (!IsEntry(current)) return std::string();
    return DefaultOutputNameFor(tabs[static_cast<size_t>(current)]->picture->path);
}

bool PictureList::AskOutputPath(std::string* path) {
    return host_.AskSavePath(DefaultOutputName(), path);
}

void PictureList::EncodeCurrentPicture(int& quality, int& size, std::string* failure) {
    Picture* picture = CurrentPicture();
    if (picture == nullptr) return;
    if (!picture->HasPixels()) {
        // Nothing was loaded, so there is nothing to write: no file is asked for.
        size = -1;
        return;
    }
    std::string path;
    if (!AskOutputPath(&path)) return;
    picture->EncodePicture(quality, size, path.c_str(), failure);
}

EncodeOutcome PictureList::EncodeCurrentPictureWithinSize(int kbytes, int& quality, int32_t& bytes, std::string* failure) {
    Picture* picture = CurrentPicture();
    if (picture == nullptr) return EncodeOutcome::kCancelled;
    if (!picture->HasPixels()) return EncodeOutcome::kFailed;  // nothing loaded: no file is asked for
    std::string path;
    if (!AskOutputPath(&path)) return EncodeOutcome::kCancelled;
    const WithinSizeResult result = EncodePictureWithinSize(*picture, kbytes, path.c_str());
    switch (result.status) {
    case EncodeStatus::kOk:
        quality = result.quality;
        bytes = result.bytes;
        return EncodeOutcome::kEncoded;
    case EncodeStatus::kNoneFits:
        return EncodeOutcome::kNoneFits;
    case EncodeStatus::kFailed:
        if (failure != nullptr) *failure = result.failure;
        break;
    }
    return EncodeOutcome::kFailed;
}

void PictureList::DragTo(int x, int y) {
    PictureTab* tab = CurrentTab();
    if (tab == nullptr) return;
    const BITMAPINFOHEADER& h = tab->picture->infoHeader;
    tab->scrollX = PanAxis(tab->scrollX, dragX, x, clientWidth - kViewLeft, h.biWidth);
    tab->scrollY = PanAxis(tab->scrollY, dragY, y, clientHeight - kViewTop, h.biHeight);
    dragX = x;
    dragY = y;
}

void PictureList::ResizeView(int width, int height) {
    for (auto& tab : tabs) {
        tab->scrollX = ResizeAxis(tab->scrollX, clientWidth, width);
        tab->scrollY = ResizeAxis(tab->scrollY, clientHeight, height);
    }
    clientWidth = width;
    clientHeight = height;
}

}  // namespace tarnwell
