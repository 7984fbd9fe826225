# The build-time settings of settings.hpp.in, as cache variables: the CMake build of the shell and
# tools/configure_settings.cmake (the Windows build) both read them from here.
set(QUILLMOOR_UPDATER_ENDPOINT "https://downloads.quillmoor.example/releases/latest.json"
    CACHE STRING "The update feed")
set(QUILLMOOR_UPDATER_PUBKEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IEZGMUE4QzVCOTgyNjNEOUYKUldTZlBTYVlXNHdhLzE2S0x3empENU9qSmxhQ1JjSXpCS1l1QXRHVm9qR2ZuVzBDMmZWdEs0bUQK"
    CACHE STRING "Base64 of the minisign public-key file that updates must verify against")
set(QUILLMOOR_HOSTED_AUTH_DOMAIN "auth.quillmoor.example" CACHE STRING
    "Domain of the hosted sign-in service (the policy admits its subdomains)")
set(QUILLMOOR_MAKER_SITE "quillmoor.example" CACHE STRING "Host of the maker's web site")
set(QUILLMOOR_ANALYTICS_HOST "analytics.quillmoor.example" CACHE STRING
    "Host of the analytics ingestion service")
