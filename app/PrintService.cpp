#include "app/PrintService.h"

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
