#pragma once
// Drawing through an off-screen bitmap the size of the destination's clip
// box, copied to the destination in one block when it goes: no flicker. On
// a printer it draws straight to the destination.

#include <windows.h>

class COffscreenDC
{
  public:
    explicit COffscreenDC(HDC destination);
    ~COffscreenDC();
    COffscreenDC(const COffscreenDC&) = delete;
    COffscreenDC& operator=(const COffscreenDC&) = delete;

    // Where to draw, in the destination's coordinates.
    HDC Handle() const { return m_bMemDC ? m_memory : m_pDC; }
    operator HDC() const { return Handle(); }

  private:
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_pOldBitmap = nullptr;
    HDC m_pDC;
    RECT m_rect = {};
    BOOL m_bMemDC;
    HDC m_memory = nullptr;
};
