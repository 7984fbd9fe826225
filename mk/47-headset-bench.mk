# Headset sharing and engine frames: the agent's share start with its certificate, and a full-size
# engine frame.
.PHONY: bench-headset
BENCH_TARGETS += bench-headset
bench-headset:
	node bench/headset/agent.bench.mjs

# A heard text in the headset to the agent's run request, in Chromium. Needs `make build-app`.
.PHONY: bench-headset-heard
BENCH_TARGETS += bench-headset-heard
bench-headset-heard:
	node bench/headset/heard.bench.mjs
