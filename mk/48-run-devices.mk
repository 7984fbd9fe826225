# `make run` plugs in the hardware stand-in: its adb server (one ready headset) on a fixed port,
# handed to the agent, so the headset panel lists a USB headset. The agent points Debian's adb at it
# with -P only; no real adb server ever starts. The stand-in ends with this make.
RUN_ADB_PORT ?= 15037
RUN_DEVICES_LOG := build/run-devices.log

.PHONY: run-devices
run: export QUILLMOOR_ADB_PORT := $(RUN_ADB_PORT)
run: run-devices
run-devices: build-standins
	@mkdir -p $(dir $(RUN_DEVICES_LOG))
	@QUILLMOOR_PARENT_PID=$$PPID standins/bin/devices --port $(RUN_ADB_PORT) >$(RUN_DEVICES_LOG) 2>&1 & \
	for attempt in $$(seq 100); do \
	  grep -q '^PORT=' $(RUN_DEVICES_LOG) && { echo "run-devices: adb server on 127.0.0.1:$(RUN_ADB_PORT)"; exit 0; }; \
	  sleep 0.1; \
	done; \
	echo "run-devices: the hardware stand-in did not start (see $(RUN_DEVICES_LOG)); no USB headsets" >&2
