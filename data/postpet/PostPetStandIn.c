/* Our stand-in for PostPet in the demo and the tests: one top-level window of class "TMainWnd" titled
   "PostPet（デモ）", as the fridge's monitor looks for it. It does nothing else; closing it ends it. */
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#include <windows.h>

/* Registers a window class, opens one window of it and pumps messages until that window is
   destroyed. WindowProc paints one centred line of text and leaves everything else, including the
   close button, to DefWindowProcW. Closing therefore destroys the window, WM_DESTROY posts the
   quit message, and the loop in wWinMain ends. */
static const wchar_t kClassName[] = L"TMainWnd";
/* "PostPet（デモ）" with the full-width parentheses PostPet's own title carries. */
static const wchar_t kTitle[] = L"PostPet\xFF08\x30C7\x30E2\xFF09";
/* "このウィンドウはデモ用のポストペットの代わりです" */
static const wchar_t kLine[] = L"\x3053\x306E\x30A6\x30A3\x30F3\x30C9\x30A6\x306F\x30C7\x30E2\x7528\x306E"
                               L"\x30DD\x30B9\x30C8\x30DA\x30C3\x30C8\x306E\x4EE3\x308F\x308A\x3067\x3059";

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        /* BeginPaint also validates the dirty area; without it Windows would keep sending
           WM_PAINT. */
        HDC dc = BeginPaint(window, &paint);
        /* A negative height asks for a character height of 16 units rather than a cell height. The
           font is made anew for each paint, so it must be deleted below. */
        HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"IPAGothic");
        HGDIOBJ old = SelectObject(dc, font);
        RECT area;
        GetClientRect(window, &area);
        SetBkMode(dc, TRANSPARENT);
        /* DT_VCENTER works only together with DT_SINGLELINE; -1 means the text ends at its null. */
        DrawTextW(dc, kLine, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        /* The old font goes back first, because a font still selected into a device context must
           not be deleted. */
        SelectObject(dc, old);
        DeleteObject(font);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show) {
    (void)previous;
    (void)commandLine;
    WNDCLASSW windowClass = {0};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(NULL, IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassW(&windowClass)) return 1;
    HWND window = CreateWindowExW(0, kClassName, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 420, 140,
                                  NULL, NULL, instance, NULL);
    if (!window) return 1;
    ShowWindow(window, show);
    UpdateWindow(window);
    MSG message;
    /* GetMessageW returns 0 for WM_QUIT and -1 on an error, so testing for > 0 ends the loop on
       both. */
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
