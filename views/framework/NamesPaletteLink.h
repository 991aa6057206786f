// Keeps the names palette in step with a saved view's names document: a view
// of that document that refills the palette's list on every update (the
// names document updates its views whenever names are added, removed, shown
// or hidden, and when the view options change).
#pragma once

#include "platform/Document.h"

class CNamesPal;

class CNamesPaletteLink : public CView {
public:
    // The palette is not owned and must outlive the link.
    explicit CNamesPaletteLink(CNamesPal& palette) : m_palette(palette) {}
    void OnUpdate(CView* sender, int64_t hint, CObject* hintObject) override;

private:
    CNamesPal& m_palette;
};
