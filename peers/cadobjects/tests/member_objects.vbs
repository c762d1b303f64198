' A late-bound client of the member-object server: creates each class by its program
' identifier and reads back through [out] parameters what it set. The script host says
' nothing when a script fails, so every step is checked here and the last line counts
' them: "N passed, N failed".
Option Explicit
On Error Resume Next

Dim passed, failed
passed = 0
failed = 0

Sub Check(what, ok)
  If Err.Number <> 0 Then
    WScript.Echo "FAILED: " & what & " (error " & Hex(Err.Number) & ")"
    failed = failed + 1
    Err.Clear
  ElseIf ok Then
    passed = passed + 1
  Else
    WScript.Echo "FAILED: " & what
    failed = failed + 1
  End If
End Sub

Dim member, copy, attributes, members, text, number, value, kind
Set member = CreateObject("CADObjects.CoCADMember")
Check "CreateObject CADObjects.CoCADMember", IsObject(member)
member.SetName "bolt"
Check "SetName", True
member.GetName text
Check "GetName by reference", text = "bolt"
member.SetFilename "C:\models\bolt.prt"
member.GetFilename text
Check "GetFilename by reference", text = "C:\models\bolt.prt"
member.SetType 3
member.GetType number
Check "GetType by reference", number = 3
member.SetQuantity 12
member.GetQuantity number
Check "GetQuantity by reference", number = 12

Set attributes = CreateObject("CADObjects.CoAttributeList.1")
Check "CreateObject CADObjects.CoAttributeList.1", IsObject(attributes)
attributes.Append "MASS", "1.5", 2
attributes.Append "MATERIAL", "steel", 1
attributes.Size number
Check "Size by reference", number = 2
attributes.GetNameAt 1, text
Check "GetNameAt by reference", text = "MATERIAL"
attributes.GetValueAt 0, value, kind
Check "GetValueAt with two [out] values", value = "1.5" And kind = 2
Dim refused
attributes.GetNameAt 5, text
refused = Err.Number <> 0
Err.Clear
Check "GetNameAt past the end fails", refused

Set members = CreateObject("CADObjects.CoCADMemberList")
Check "CreateObject CADObjects.CoCADMemberList", IsObject(members)
members.Add member
members.Size number
Check "member list Size", number = 1
Set copy = CreateObject("CADObjects.CoCADMember")
members.GetAt 0, copy
copy.GetName text
Check "GetAt copies into the given member", text = "bolt"

WScript.Echo passed & " passed, " & failed & " failed"
