/*
 * Turns recorded drawing operations into plain lists that tests can compare, and wraps the tools
 * that inspect a printed PDF. The readers walk a page's operations in drawing order, pick one kind
 * and map its coordinates through the state recorded with it, so results are in device pixels. The
 * PDF helpers all go through RunTool and report failure by value instead of throwing.
 * CPdfPrintDialog replaces the shared print dialog hook for as long as it lives.
 */
#include "tests/printing/support/PrintRecording.h"

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QProcess>

#include "tests/support/QtApp.h"

std::unique_ptr<CRecordedPage> MakeLetterPage(int dpi)
{
    // The Qt application must exist before fonts are measured or drawn on the page.
    TestQtApp();
    // 10.5 inches is kept in whole numbers as 105 * dpi / 10: 300 dpi gives 2400 x 3150 pixels,
    // and a fraction is cut off, as 787.5 becomes 787 at 75 dpi.
    return std::make_unique<CRecordedPage>(8 * dpi, 105 * dpi / 10, dpi, dpi);
}

std::vector<RecordedText> TextsOf(const CRecordedPage& page)
{
    std::vector<RecordedText> texts;
    for (const CRecordedPage::Op& op : page.Ops()) {
        if (op.kind != CRecordedPage::Kind::Text)
            continue;
        const QPointF at = page.StateOf(op).transform.map(op.at);
        // The position is mapped but the pixel size is the font's own, so a scaling transform does
        // not show in it.
        texts.push_back(RecordedText{op.text.toStdString(), at.x(), at.y(), op.font.pixelSize(),
                                     op.font.weight() >= QFont::Bold, op.font.family().toStdString()});
    }
    return texts;
}

std::vector<RecordedLine> LinesOf(const CRecordedPage& page)
{
    std::vector<RecordedLine> lines;
    for (const CRecordedPage::Op& op : page.Ops()) {
        if (op.kind != CRecordedPage::Kind::Lines)
            continue;
        for (const QLineF& line : op.lines) {
            const QLineF mapped = page.StateOf(op).transform.map(line);
            lines.push_back(RecordedLine{mapped.x1(), mapped.y1(), mapped.x2(), mapped.y2()});
        }
    }
    return lines;
}

std::vector<RecordedFill> FillsOf(const CRecordedPage& page)
{
    std::vector<RecordedFill> fills;
    for (const CRecordedPage::Op& op : page.Ops()) {
        if (op.kind != CRecordedPage::Kind::Rects)
            continue;
        const CRecordedPage::State& state = page.StateOf(op);
        // Without a brush only an outline was drawn, which is no fill.
        if (state.brush.style() == Qt::NoBrush)
            continue;
        // The mask drops the alpha byte: 0xFFC0C0C0 becomes 0xC0C0C0.
        for (const QRectF& rect : op.rects)
            fills.push_back(RecordedFill{state.transform.mapRect(rect), state.brush.color().rgb() & 0xFFFFFFu});
    }
    return fills;
}

std::vector<DrawnText> DrawnTexts(const CRecordedPage& page)
{
    std::vector<DrawnText> texts;
    for (const CRecordedPage::Op& op : page.Ops()) {
        if (op.kind != CRecordedPage::Kind::Text)
            continue;
        const CRecordedPage::State& state = page.StateOf(op);
        // Measuring against the page uses its resolution and not the screen's.
        const QFontMetricsF metrics(op.font, &page);
        // The recorded point lies on the baseline, so the top is the ascent above it. The box is
        // built first and then mapped as a whole.
        const QRectF extent = state.transform.mapRect(QRectF(op.at.x(), op.at.y() - metrics.ascent(),
                                                             metrics.horizontalAdvance(op.text), metrics.height()));
        // The clip is used as it stands, without the transform, and only by its bounding box: a
        // clip of several pieces counts the gaps between them as shown. Without a clip the whole
        // extent is shown.
        const QRectF shown = state.clip ? extent.intersected(state.clip->boundingRect()) : extent;
        texts.push_back(DrawnText{op.text.toStdString(), extent, shown, metrics.horizontalAdvance(QLatin1Char(' '))});
    }
    return texts;
}

QImage RenderPage(const CRecordedPage& page)
{
    QImage image(page.width(), page.height(), QImage::Format_RGB32);
    // Qt keeps the resolution in dots per metre: 300 / 0.0254 rounds to 11811.
    image.setDotsPerMeterX(qRound(page.logicalDpiX() / 0.0254));
    image.setDotsPerMeterY(qRound(page.logicalDpiY() / 0.0254));
    // A new QImage holds undefined pixels, so the paper has to be painted before the page is
    // played.
    image.fill(Qt::white);
    QPainter painter(&image);
    page.Play(painter, QRectF(0, 0, page.width(), page.height()));
    return image;
}

std::string RunTool(const std::string& program, const std::vector<std::string>& arguments, bool* ok)
{
    QStringList args;
    for (const std::string& each : arguments)
        args << QString::fromStdString(each);
    QProcess process;
    process.start(QString::fromStdString(program), args);
    // A program that fails to start, runs past 60 seconds, crashes or exits with a code other than
    // 0 counts as failed, and its output is dropped.
    const bool done = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
                      process.exitCode() == 0;
    if (ok != nullptr)
        *ok = done;
    return done ? process.readAllStandardOutput().toStdString() : std::string();
}

int PdfPageCount(const std::string& path)
{
    bool ok = false;
    const std::string info = RunTool("pdfinfo", {path}, &ok);
    const size_t at = info.find("Pages:");
    if (!ok || at == std::string::npos)
        return -1;
    // Skips the 6 characters of "Pages:"; atoi passes over the blanks that follow, so "Pages:   3"
    // gives 3.
    return std::atoi(info.c_str() + at + 6);
}

std::string PdfText(const std::string& path, int first, int last)
{
    std::vector<std::string> args{"-layout"};
    if (first > 0)
        args.insert(args.end(), {"-f", std::to_string(first)});
    if (last > 0)
        args.insert(args.end(), {"-l", std::to_string(last)});
    // The final "-" sends the text to standard output, where RunTool reads it. A failed run gives
    // an empty string, just as a PDF without text may.
    args.insert(args.end(), {path, "-"});
    return RunTool("pdftotext", args);
}

QImage PdfPageImage(const std::string& path, int page, int dpi)
{
    const std::string prefix = path + ".page" + std::to_string(page);
    bool ok = false;
    // With -singlefile the tool adds no page number of its own, so the image is exactly prefix +
    // ".png": page 2 of a.pdf becomes a.pdf.page2.png. It stays on disk beside the PDF.
    RunTool("pdftoppm", {"-png", "-r", std::to_string(dpi), "-f", std::to_string(page), "-l", std::to_string(page),
                         "-singlefile", path, prefix},
            &ok);
    if (!ok)
        return QImage();
    return QImage(QString::fromStdString(prefix + ".png"));
}

namespace {
// $QUENDRA_SCREENSHOTS, or null when unset or empty.
const char* ScreenshotFolder()
{
    const char* folder = std::getenv("QUENDRA_SCREENSHOTS");
    // An empty value counts as unset, or the images would go to the root folder.
    return folder != nullptr && *folder != 0 ? folder : nullptr;
}
}  // namespace

void SavePagePng(const QImage& image, const std::string& name)
{
    const char* folder = ScreenshotFolder();
    if (folder == nullptr || image.isNull())
        return;
    image.save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

void SavePagePng(const CRecordedPage& page, const std::string& name)
{
    if (ScreenshotFolder() != nullptr)
        SavePagePng(RenderPage(page), name);
}

std::string TempPdfPath(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quendra-printing-tests";
    std::filesystem::create_directories(folder);
    // The process id keeps test programs running side by side apart. Within one process the same
    // name gives the same path, and the earlier file is deleted.
    const std::filesystem::path file = folder / (name + "-" + std::to_string(::getpid()) + ".pdf");
    std::filesystem::remove(file);
    return file.string();
}

CPdfPrintDialog::CPdfPrintDialog(std::string pathIn, int dpi, int from, int to) : path(std::move(pathIn))
{
    TestQtApp();
    // The hook holds this object's address, so the object must stay in place while the hook is
    // set. path and cancel are read at each dialog and may be changed in between; dpi and the
    // range are fixed here.
    m_previous = SetPrintDialogHook([this, dpi, from, to](QPrinter& printer, CPrintInfo& info) {
        // Counted before the cancel check, so cancelled dialogs are included.
        ++answered;
        orientationSeen = info.m_orientation;
        if (cancel)
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(path));
        printer.setResolution(dpi);
        printer.setFullPage(false);
        const auto orientation = info.m_orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait;
        // 18 points are 0.25 inch: 612 - 36 by 792 - 36 points leaves the 8 x 10.5 inches of
        // MakeLetterPage, turned on its side for landscape.
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), orientation,
                                          QMarginsF(18, 18, 18, 18), QPageLayout::Point));
        if (from > 0)
            info.SetPageRange(from, to);
        return true;
    });
}

CPdfPrintDialog::~CPdfPrintDialog()
{
    // Puts back the hook found at construction, so nested dialogs must be destroyed in reverse
    // order of their creation.
    SetPrintDialogHook(std::move(m_previous));
}
