/*
 * Collects drawing in a bitmap of the clip box and copies it over in the destructor, so the object
 * must go before its destination does.
 */
#include "dialogs/OffscreenDC.h"

COffscreenDC::COffscreenDC(HDC destination)
    : m_pDC(destination), m_bMemDC(GetDeviceCaps(destination, TECHNOLOGY) != DT_RASPRINTER)
{
    if (!m_bMemDC)
        return;
    GetClipBox(m_pDC, &m_rect);
    m_memory = CreateCompatibleDC(m_pDC);
    m_bitmap =
        CreateCompatibleBitmap(m_pDC, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top);
    m_pOldBitmap = SelectObject(m_memory, m_bitmap);
    // Callers keep the destination's coordinates: with a clip box at (40, 10), that point lands on
    // bitmap pixel (0, 0).
    SetWindowOrgEx(m_memory, m_rect.left, m_rect.top, nullptr);
}

COffscreenDC::~COffscreenDC()
{
    if (!m_bMemDC)
        return;
    BitBlt(m_pDC, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top,
           m_memory, m_rect.left, m_rect.top, SRCCOPY);
    if (m_pOldBitmap)
        SelectObject(m_memory, m_pOldBitmap);
    DeleteObject(m_bitmap);
    DeleteDC(m_memory);
}
