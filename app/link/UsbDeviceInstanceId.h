// The device id of a phone on USB: the instance id of the topmost device node that still
// carries the phone's vendor and product ids, so that every interface of one phone maps to one
// id. The connectivity library and the device notifier report a phone by the interface path of
// one of its nodes; these functions turn such a path into that id and read the ids out of it.
//
// Texts are wide. An instance id reads "USB\VID_vvvv&PID_pppp[&MI_ii]\<instance>"; an interface
// path is the same in any case with '#' for '\', a "\\?\" before it and "#<interface class>"
// after it. No state; any thread.
#pragma once

#include "platform/text/CString.h"
#include "platform/win/WinDef.h"

// "\\?\" taken out, the last '#' and what follows it cut off, '#' turned into '\', all in
// capitals.
CString DevicePathToInstanceId(const CString& path);
// The parent node's instance id; empty when the node, its parent or the parent's id cannot be
// had.
CString GetParentDeviceInstanceId(const CString& instanceId);
// The path's instance id, then up the tree while each parent has the same vendor and product
// ids (both 0 counting as the same); the last id reached.
CString GetUsbDeviceInstanceId(const CString& path);
// The name the device notifier knows it by: the same walk.
CString GetDeviceIdFromInstancePath(const CString& path);

// Hexadecimal digits (an optional "0x" first, any case) up to the first other character; the
// low 16 bits of their value, 0 when there is none.
WORD HexTextToWord(const CString& text);
// The value after "VID_" or "PID_" (any case) up to the next '&', '#', '\' or '?'; 0 when the
// text has none.
WORD GetVIDFromDeviceID(const CString& instanceId);
WORD GetPIDFromDeviceID(const CString& instanceId);
