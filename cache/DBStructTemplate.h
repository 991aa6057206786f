// The expected structure of the cache database, against which the structure
// check holds every database it opens: the 17 tables with their columns, each
// with its OLE DB type code (INTEGER 3, SMALLINT 2, DOUBLE 5, BIT 11, text
// 129) and its maximum length (VARCHAR only). Keys, indexes and nullability
// are not part of it. Names compare exactly, letter case included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DBColumnDesc {
    std::string name;
    int32_t type = 0;
    int32_t length = 0;
};

struct DBTableDesc {
    std::string name;
    std::vector<DBColumnDesc> columns;
};

class IDBStruct {
public:
    virtual const DBTableDesc* FindTable(const std::string& name) const = 0;

protected:
    // Implementations are destroyed as themselves, never through this base.
    ~IDBStruct() = default;
};

class CDBStructTemplate : public IDBStruct {
public:
    CDBStructTemplate();
    const DBTableDesc* FindTable(const std::string& name) const override;
    const std::vector<DBTableDesc>& Tables() const { return m_tables; }

private:
    std::vector<DBTableDesc> m_tables;
};

// The one template of the process.
const CDBStructTemplate& GetDBStructTemplate();

const DBColumnDesc* FindColumn(const DBTableDesc& table, const std::string& name);
