// The reconcile states the worker handles beyond the model's: 6, a contact
// the user kept unreconciled; 7, an object received while its links are
// still being resolved (never sent; fetched again by the next summary).
#pragma once

#include <cstdint>

#include "model/DBObject.h"

constexpr int16_t kStateKeptLocal = 6;
constexpr int16_t kStateResolving = 7;

// Whether a cached object still holds a change the server has not got; such
// an object is never overwritten by what the server sends.
inline bool HasLocalChange(int16_t state)
{
    return state == RS_Changed || state == RS_Deleted || state == RS_Created || state == RS_OccurrenceChanged ||
           state == kStateKeptLocal;
}
