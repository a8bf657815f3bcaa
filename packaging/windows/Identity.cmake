# Who the Windows programs and their installer name as publisher and copyright holder: the
# version resource of every .exe, the installer's own and the installed-programs list. Both are
# placeholders until the real ones are known; set them when configuring a release.
set(KESTRIX_PUBLISHER "Kestrix" CACHE STRING
    "Publisher in the programs' properties and the installed-programs list")
set(KESTRIX_COPYRIGHT "Copyright (C) 2026 The Kestrix Update developers" CACHE STRING
    "Copyright notice in the programs' properties")
