# Error-report benchmarks (bench/telemetry): scrubbing hostile texts and sending a page load's reports.

.PHONY: bench-telemetry
BENCH_TARGETS += bench-telemetry
bench-telemetry:
	mkdir -p build/bench
	app/node_modules/.bin/rolldown bench/telemetry/reports.bench.ts --platform node --format esm \
	  --dir build/bench/telemetry --log-level warn \
	  --transform.define 'import.meta.env.QUILLMOOR_HOSTED_AUTH_URL:"",import.meta.env.QUILLMOOR_HOSTED_KEY:"",import.meta.env.QUILLMOOR_WEB_API_BASE:""'
	node build/bench/telemetry/reports.bench.js
