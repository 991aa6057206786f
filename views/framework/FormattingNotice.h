// The wait cursor and the status-bar text "Formatting events ..." for as
// long as a grid lays out its stale event boxes.
#pragma once

#include <cstdint>

class CQuendra;

class CFormattingNotice {
public:
    CFormattingNotice();
    ~CFormattingNotice();
    CFormattingNotice(const CFormattingNotice&) = delete;
    CFormattingNotice& operator=(const CFormattingNotice&) = delete;

private:
    CQuendra* m_app;
    uint32_t m_key;
};
