// A recorded 300-dpi Letter page with the Detail List's font selected (the
// default event font at 3 pixels a hundredth of an inch), for drawing cells,
// rows and days on it and reading back what was drawn.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/DC.h"
#include "printing/TextLayout.h"
#include "tests/printing/support/PrintRecording.h"
#include "views/framework/PrintSettings.h"

struct DetailPaper {
    DetailPaper() : page(MakeLetterPage(300)), dc(std::make_unique<CDC>(page.get()))
    {
        dc->SetPrinter(true);
        LOGFONT font = CPrintSettings::DefaultEventFont();
        font.lfHeight *= 3;
        CFont list;
        list.CreateFontIndirect(font);
        dc->SelectObject(list);
        line = GetLineHeight(*dc);
        const CFont listFont = dc->SelectObject(CArialFont(-21, true, false));
        headingLine = GetLineHeight(*dc);
        dc->SelectObject(listFont);
    }
    // Ends the drawing; the texts drawn, in order.
    std::vector<std::string> Finish()
    {
        dc.reset();
        std::vector<std::string> texts;
        for (const RecordedText& text : TextsOf(*page))
            texts.push_back(text.text);
        return texts;
    }

    std::unique_ptr<CRecordedPage> page;
    std::unique_ptr<CDC> dc;
    // The list font's line height.
    int32_t line = 0;
    // The day and group headings' font: 7 units bold.
    int32_t headingLine = 0;
};
