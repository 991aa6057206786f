// The client's windows as the shell reaches them: one call installs every
// service that the shell and the views look up through hooks (documents and
// views, event editors, names picker, notices, reminders list, printing,
// contacts). The program calls it before start-up; tests build the client
// through it too and may replace a service afterwards, never add one.
#pragma once

#include <memory>

class CQuendraApp;
class CPrintingInstallation;

// What the installed services need kept while the client runs; the program
// holds it until its application object ends.
class CClientServices {
public:
    CClientServices();
    ~CClientServices();
    CClientServices(const CClientServices&) = delete;
    CClientServices& operator=(const CClientServices&) = delete;

private:
    friend std::unique_ptr<CClientServices> InstallClientServices(CQuendraApp& app);
    std::unique_ptr<CPrintingInstallation> m_printing;
};

[[nodiscard]] std::unique_ptr<CClientServices> InstallClientServices(CQuendraApp& app);
