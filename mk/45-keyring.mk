# Credential-store tests against a real GNOME Keyring in a private D-Bus session, with no display
# so that an unlock prompt fails at once instead of waiting.
.PHONY: test-keyring
TEST_TARGETS += test-keyring
test-keyring: build-shell
	env -u DISPLAY -u WAYLAND_DISPLAY dbus-run-session -- shell/tests/vault/with-keyring.sh \
	  ctest --test-dir $(SHELL_BUILD) -L keyring --output-on-failure

# secret_set on a vault of 110 chunks, before and after 60 saves killed part-way, the main loop's
# longest pause during a save, and a cached secret_get, against the same private keyring. Then the
# window while it saves that vault: the longest gap between the page's frames, and how long a
# WebDriver request waits, with a keyring on the window's private bus.
VAULT_BENCH := build/bench/vault_bench
.PHONY: bench-vault $(VAULT_BENCH)
BENCH_TARGETS += bench-vault
$(VAULT_BENCH):
	mkdir -p build/bench
	g++ -std=c++20 -O2 -Ishell/src -Ishell $$(pkg-config --cflags libsecret-1) \
	  bench/vault/vault_bench.cpp $(SHELL_BUILD)/src/vault/libquillmoor_vault.a \
	  $(SHELL_BUILD)/src/platform/linux/libquillmoor_credential_store.a \
	  $(SHELL_BUILD)/src/vault/libquillmoor_vault.a $$(pkg-config --libs libsecret-1) -o $@
bench-vault: $(VAULT_BENCH)
	env -u DISPLAY -u WAYLAND_DISPLAY dbus-run-session -- shell/tests/vault/with-keyring.sh \
	  $(VAULT_BENCH)
	xvfb-run -a -s '-screen 0 1280x900x24' node bench/vault/vault_window_bench.mjs \
	  $(SHELL_BUILD)/Quillmoor $(VAULT_BENCH)
