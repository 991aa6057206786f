// Small drawing blocks of the grids, headers and time bars: the parts of one
// rectangle outside another (to repaint or invert only what changed), and a
// device-context scope that maps a control's logical coordinates to its
// scrolled window.
#pragma once

#include <cstdint>
#include <memory>

#include <QImage>

#include "platform/ui/DC.h"
#include "platform/ui/Geometry.h"

// The parts of rectangle A outside rectangle B, as at most four bands that
// never overlap, in the order top, bottom, left, right. Both rectangles are
// normalised first (left <= right, top <= bottom).
class CTwoRectOp {
public:
    class IReceiver {
    public:
        virtual ~IReceiver() = default;
        virtual void Receive(const CRect& band) = 0;
    };
    // Fills each band with a brush.
    class CFiller : public IReceiver {
    public:
        CFiller(CDC& dc, const CBrush& brush) : m_dc(dc), m_brush(brush) {}
        void Receive(const CRect& band) override { m_dc.FillRect(band, m_brush); }

    private:
        CDC& m_dc;
        CBrush m_brush;
    };
    // Inverts each band.
    class CInverter : public IReceiver {
    public:
        explicit CInverter(CDC& dc) : m_dc(dc) {}
        void Receive(const CRect& band) override { m_dc.InvertRect(band); }

    private:
        CDC& m_dc;
    };

    CTwoRectOp(const RECT& a, const RECT& b);
    void ForEachBand(IReceiver& receiver) const;

private:
    CRect m_a;
    CRect m_b;
};

// Inverts exactly what differs between two highlighted rectangles: the parts
// of each outside the other.
void InvertDifference(CDC& dc, const RECT& before, const RECT& after);

// While it lives the DC is saved and maps logical point (x, y) of mode to
// the device's top-left corner, the drawing origin of a scrolled control.
class CDCOriginScope {
public:
    CDCOriginScope(CDC& dc, int x, int y, int mapMode);
    ~CDCOriginScope();
    CDCOriginScope(const CDCOriginScope&) = delete;
    CDCOriginScope& operator=(const CDCOriginScope&) = delete;

private:
    CDC& m_dc;
};

// Converts between a control's logical units and its pixels: the map mode
// with the control's drawing origin, at the resolution of the controls'
// images. The conversions open no painter (a grid converts every event box
// it invalidates); DC(), for measuring text, opens one on first use.
class CConversionDC {
public:
    CConversionDC(int mapMode, int originX, int originY);
    CDC& DC();
    POINT ToLogical(POINT device) const;
    POINT ToDevice(POINT logical) const;
    // The rectangle in pixels, normalized.
    CRect ToDevice(const CRect& logical) const;
    // A length in pixels as logical units (positive).
    SIZE ToLogical(SIZE device) const;
    // The map mode, origin and resolution the conversions take.
    const DCMapping& Mapping() const { return m_mapping; }

private:
    QImage m_image;
    DCMapping m_mapping;
    std::unique_ptr<CDC> m_dc;
};

// How many pixels the marks over capitals (as in "Ü", "É", "Å") reach
// past the ascent of the context's font: hinted at small sizes they rise a
// pixel or two above the top of the text cell.
int32_t MarkRise(const CDC& dc);
