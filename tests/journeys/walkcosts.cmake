# Read by CTest after the journeys are listed: the menu walks start before the other cases.
foreach(session bare openbox)
  foreach(window ALockedPatcherWindow AnUnlockedPatcherWindow TheConsoleWindow)
    set_tests_properties(${session}.MenuWalk.EveryMenuCommandIsAnsweredIn${window} PROPERTIES COST 600)
  endforeach()
endforeach()
