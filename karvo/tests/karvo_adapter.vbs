' A late-bound client of karvo: creates the adapter by its program identifier and a member
' of the member-object server, and calls what needs no CAD session. The script host says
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

Dim adapter, member, state, text
Set adapter = CreateObject("SpecificCADAdapter.ProEngineer")
Check "CreateObject SpecificCADAdapter.ProEngineer", IsObject(adapter)
adapter.Initialized 7, state
Check "Initialized by reference", state = 1
adapter.TestIn
Check "TestIn", True
adapter.TestOut
Check "TestOut", True
Set member = CreateObject("CADObjects.CoCADMember")
member.SetName "bolt"
member.GetName text
Check "a member for the adapter", text = "bolt"
Set member = Nothing
' Exit ends the server (and the CAD session, if one ran) inside the call, so the call
' comes back as broken; the test sees the server gone.
adapter.Exit
Err.Clear
Set adapter = Nothing

WScript.Echo passed & " passed, " & failed & " failed"
