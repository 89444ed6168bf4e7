#pragma once
// What the files of the ROI tool panel share.
class CammerWidget;

namespace drawroi::detail {

// The view of camera slot c when it is in use and built with both ROI sets; null otherwise.
CammerWidget* PanelView(int c);
// The mono plane of a colour view (grey or hue, by setting) taken from a picture of the view;
// nothing on a grey station.
void RefreshMono(CammerWidget& v, const unsigned char* picture);

}  // namespace drawroi::detail
