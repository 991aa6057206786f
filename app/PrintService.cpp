/*
 * Keeps the one installed print service as a plain pointer; installing swaps it and hands back the
 * earlier one, so a caller can restore it.
 */
#include "app/PrintService.h"

#include "platform/Prompt.h"

namespace {
IPrintService* g_printService = nullptr;
}

IPrintService* SetPrintService(IPrintService* service)
{
    IPrintService* previous = g_printService;
    g_printService = service;
    return previous;
}

IPrintService* GetPrintService()
{
    return g_printService;
}

void ShowPrintingUnavailable()
{
    AfxMessageBox("Printing is not available: no printing support is installed.", MB_ICONEXCLAMATION);
}
