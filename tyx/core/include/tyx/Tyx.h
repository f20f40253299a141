#pragma once
// The one header every framework unit and every program that links tyx220
// includes first. It brings in <windows.h> and removes the A/W macros whose
// names are also member names of framework classes (Window::CreateWindow,
// Window::SendMessage, Module::LoadString, ...): without that, a member
// declared as LoadString would silently become LoadStringW. Framework code
// calls the W or A function by its full name (LoadStringW, MessageBoxA).
//
// TYX_API marks what tyx220.dll exports (classes and functions by name).

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef CreateWindow
#undef CreateWindowEx
#undef CreateDialog
#undef CreateFont
#undef DrawText
#undef FindResource
#undef FindWindow
#undef GetClassInfo
#undef GetClassName
#undef GetMessage
#undef GetObject
#undef GetWindowText
#undef GetWindowTextLength
#undef LoadAccelerators
#undef LoadBitmap
#undef LoadCursor
#undef LoadIcon
#undef LoadImage
#undef LoadMenu
#undef LoadString
#undef MessageBox
#undef PeekMessage
#undef PostMessage
#undef RegisterClass
#undef RegisterClassEx
#undef SendMessage
#undef SendNotifyMessage
#undef SetWindowText
#undef TextOut
#undef DispatchMessage
#undef TranslateAccelerator
#undef DialogBox
#undef DefWindowProc
#undef CallWindowProc
#undef GetWindowLong
#undef SetWindowLong
#undef GetWindowLongPtr
#undef SetWindowLongPtr
#undef CreateEvent
#undef GetModuleFileName
#undef GetModuleHandle
#undef LoadLibrary
#undef ModifyMenu
#undef InsertMenu
#undef AppendMenu
#undef GetMenuString
#undef CharUpper
#undef CharLower
#undef GetTextExtentPoint32
#undef GetTextMetrics
#undef EnumFonts
#undef StartDoc
#undef GetCurrentDirectory
#undef SetCurrentDirectory
#undef GetCommandLine
#undef SetProp
#undef GetProp
#undef RemoveProp
#undef SendDlgItemMessage
#undef GetDlgItemText
#undef SetDlgItemText
#undef PostThreadMessage
#undef GetClassLong
#undef SetClassLong
#undef GetClassLongPtr
#undef SetClassLongPtr
#undef CreateDialogIndirect
#undef CreateDialogIndirectParam
#undef CreateDialogParam
#undef DialogBoxIndirect
#undef DialogBoxIndirectParam
#undef DialogBoxParam
#undef LoadMenuIndirect
#undef CreateMDIWindow
#undef DefFrameProc
#undef DefMDIChildProc
#undef DefDlgProc
#undef IsDialogMessage
#undef SystemParametersInfo
#undef GetMonitorInfo
#undef FindResourceEx
#undef RegisterWindowMessage
#undef CreateFontIndirect
#undef GetTextFace
#undef CopyImage
#undef ExtTextOut
#undef TabbedTextOut
#undef GetTabbedTextExtent
#undef GrayString

#ifdef TYX_BUILD
#define TYX_API __declspec(dllexport)
#else
#define TYX_API __declspec(dllimport)
#endif
