// Anchors for child controls: each control keeps its distance to the client edges it is
// anchored to, as the client area changes from the size the window was laid out for.
#pragma once

#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;  // an or-combination of TAnchorKind

// Where a control laid out at `design` in a client area of `designClient` belongs in a client
// area of `client`: anchored to both edges of an axis it stretches, to the far edge only it
// moves with that edge, otherwise it stays. Widths and heights never go below 0. Never fails.
QRect AnchoredRect(const QRect& design, TAnchors anchors, const QSize& designClient, const QSize& client);

// The anchored controls of one window.
class TAnchorSet {
public:
  explicit TAnchorSet(const QSize& designClient) : FDesignClient(designClient) {}

  // Puts `control` at its design rectangle and keeps it anchored from now on (a control placed
  // before gets its new design). Never fails.
  void Place(QWidget* control, const QRect& design, TAnchors anchors);
  // The design rectangle `control` was placed at; an empty one for a control never placed.
  QRect Design(const QWidget* control) const;
  // Moves every placed control for a client area of `client`. Never fails.
  void Apply(const QSize& client) const;

private:
  struct TEntry {
    QWidget* FControl;
    QRect FDesign;
    TAnchors FAnchors;
  };

  QSize FDesignClient;
  std::vector<TEntry> FEntries;
};
