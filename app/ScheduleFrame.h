// What the main frame needs of a schedule frame (the MDI child that hosts a
// schedule view): the range its active view fetches, its document, and the
// colours its view wants in the logical palette. The schedule views
// implement it and register their frames with the main frame.
#pragma once

#include <string>
#include <vector>

#include "model/TimeRange.h"
#include "platform/SystemInfo.h"

class CScheduleDoc;
class QWidget;

class IScheduleFrame {
public:
    virtual ~IScheduleFrame() = default;
    // The range whose events the active view fetches and shows (the whole
    // days of a view that shows hours of them); empty when there is none.
    virtual TimeRange GetRequestRange() const = 0;
    // The frame's active document; nullptr when it has none.
    virtual CScheduleDoc* GetScheduleDoc() const = 0;
    // Adds the active view's colours to the palette being built; most add nothing.
    virtual void AddPaletteColors(std::vector<COLORREF>&) const {}
    // The active view asks for the events of the document's names on that
    // server over its range (the server has just logged in).
    virtual void RequestShownEventsOn(const std::string& serverName) { (void)serverName; }
    // The frame's Find command; fromOtherWindow when another window (the
    // contacts window) asks for it.
    virtual void OnFind(bool fromOtherWindow) { (void)fromOtherWindow; }
    // The frame's window: a sub-window of the main frame's document area
    // (CMainFrame::GetMDIClient); nullptr when it has none.
    virtual QWidget* GetFrameWindow() const { return nullptr; }
};
