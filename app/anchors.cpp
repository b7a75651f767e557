/*
 * Computes where controls belong as the client area changes size. Place records one entry per
 * control, and Apply runs each entry through AnchoredRect, which handles both axes alike with
 * AnchoredSpan. Because Apply starts from the design rectangle, not the current geometry, a width
 * clamped to 0 comes back when the window grows.
 */
#include "app/anchors.h"

#include <QWidget>
#include <algorithm>

namespace {

struct TSpan {
  int FStart;
  int FLength;
};

// One axis of AnchoredRect.
TSpan AnchoredSpan(TSpan design, bool nearEdge, bool farEdge, int designExtent, int extent) {
  const int growth = extent - designExtent;
  // For example, a width of 553 designed for 568 becomes 585 at 600; at 10 the growth is -558, so
  // it stops at 0.
  if (nearEdge && farEdge) return {design.FStart, std::max(0, design.FLength + growth)};
  if (farEdge) return {design.FStart + growth, design.FLength};
  return design;
}

}  // namespace

QRect AnchoredRect(const QRect& design, TAnchors anchors, const QSize& designClient, const QSize& client) {
  const TSpan x = AnchoredSpan({design.x(), design.width()}, anchors & akLeft, anchors & akRight,
                               designClient.width(), client.width());
  const TSpan y = AnchoredSpan({design.y(), design.height()}, anchors & akTop, anchors & akBottom,
                               designClient.height(), client.height());
  return QRect(x.FStart, y.FStart, x.FLength, y.FLength);
}

void TAnchorSet::Place(QWidget* control, const QRect& design, TAnchors anchors) {
  const auto placed = std::find_if(FEntries.begin(), FEntries.end(),
                                   [&](const TEntry& e) { return e.FControl == control; });
  if (placed == FEntries.end())
    FEntries.push_back({control, design, anchors});
  else
    *placed = {control, design, anchors};
  // This is the design place whatever the current client size, so a later Apply must follow to fit
  // a resized window.
  control->setGeometry(design);
}

void TAnchorSet::Apply(const QSize& client) const {
  for (const TEntry& e : FEntries) e.FControl->setGeometry(AnchoredRect(e.FDesign, e.FAnchors, FDesignClient, client));
}

QRect TAnchorSet::Design(const QWidget* control) const {
  for (const TEntry& e : FEntries)
    if (e.FControl == control) return e.FDesign;
  return {};
}
