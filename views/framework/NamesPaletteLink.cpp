/*
 * Every update refills the palette's list, whatever sender or hint came.
 */
#include "views/framework/NamesPaletteLink.h"

#include "app/Palettes.h"

void CNamesPaletteLink::OnUpdate(CView*, int64_t, CObject*)
{
    m_palette.Fill();
}
