// The cache database over SQLCipher. Only its error is declared so far; the
// database itself comes with the cache subsystem.
#pragma once

#include <cstdint>
#include <string>

#include "cache/NativeDB.h"

class COLEDBImpl : public INativeDB {
public:
    // A failing statement: the database's description and its result code.
    class COledb_error : public INativeDB::Cdb_error {
    public:
        COledb_error(std::string message, int32_t result) : Cdb_error(std::move(message)), m_result(result) {}
        int32_t GetResult() const { return m_result; }

    private:
        int32_t m_result;
    };
};
