// The layer phase of a USD load alone, split: a root naming 100 text layers of about 400 KB on a
// loopback file server, loaded by the worker without a viewer (no frames drawn meanwhile) and
// without textures, next to the same requests made bare. Per run:
//   node client   the server's own speed: every layer fetched from Node, 6 and 16 at once;
//   bare worker   the same layers fetched by a plain worker in the same browser, 16 at once (the
//                 load's default), with the browser's timing of each request: waiting before it
//                 went out (the browser opens 6 connections to one origin), the server's answer,
//                 the body's transfer;
//   bare + busy   the same, the worker's thread kept busy after each layer for as long as the
//                 load's parse of a layer took: a worker's fetches make no progress while its
//                 thread is busy, so this is the layer phase's floor on one thread;
//   load          the USD worker's layer phase as the page sees it (the root's arrival until
//                 composition starts) and the worker's own figures: longest request, parse time.
// Reports and exits 0 whatever the figures.   USD_LAYERS_RUNS (5).
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { cpus, loadavg, tmpdir } from "node:os";
import path from "node:path";
import { median } from "../support/figures.mjs";
import { launchBenchBrowser } from "../support/webGlBrowser.mjs";
import {
  buildTestPage,
  serveFolder,
  windowPolicy,
} from "../../app/e2e/usd/support.mjs";
import { writeScene } from "./scene.mjs";

const runs = Number(process.env.USD_LAYERS_RUNS ?? 5);
const layerCount = 100;

/* global Worker, URL, Blob, window -- in the page */
async function bareWorkerFetch([urls, concurrency, busyMs]) {
  const source = `onmessage = async ({ data: [urls, concurrency, busyMs] }) => {
    const start = performance.now();
    const busy = () => {
      const from = performance.now();
      while (performance.now() - from < busyMs);
    };
    let next = 0;
    let bytes = 0;
    await Promise.all(Array.from({ length: concurrency }, async () => {
      while (next < urls.length) {
        const response = await fetch(urls[next++]);
        const size = (await response.arrayBuffer()).byteLength;
        bytes += size;
        busy();
      }
    }));
    const totalMs = performance.now() - start;
    const entries = performance.getEntriesByType("resource").map((e) => ({
      queued: e.requestStart - e.startTime,
      answer: e.responseStart - e.requestStart,
      transfer: e.responseEnd - e.responseStart,
    }));
    postMessage({ totalMs, bytes, entries });
  };`;
  const worker = new Worker(
    URL.createObjectURL(new Blob([source], { type: "text/javascript" })),
  );
  const answer = await new Promise((resolve) => {
    worker.onmessage = ({ data }) => resolve(data);
    worker.postMessage([urls, concurrency, busyMs]);
  });
  worker.terminate();
  return answer;
}

async function nodeFetch(urls, concurrency) {
  const start = performance.now();
  let next = 0;
  await Promise.all(
    Array.from({ length: concurrency }, async () => {
      while (next < urls.length)
        await (await fetch(urls[next++])).arrayBuffer();
    }),
  );
  return performance.now() - start;
}

async function workerLoad(url) {
  let rootIn;
  let composing;
  const result = await window.usd.loadUsd(url, {
    textures: "none",
    onProgress: (p) => {
      if (p.stage === "layers") rootIn ??= performance.now();
      if (p.stage === "compose") composing ??= performance.now() - rootIn;
    },
  });
  const { fetchMs, parseMs, layers, layerBytes, totalMs } = result.info.stats;
  result.dispose();
  return { phase: composing, fetchMs, parseMs, layers, layerBytes, totalMs };
}

const work = mkdtempSync(path.join(tmpdir(), "usd-layers-bench-"));
let browser, files, pageServer, testPage;
try {
  const site = path.join(work, "site");
  mkdirSync(path.join(site, "layers"), { recursive: true });
  const names = Array.from(
    { length: layerCount },
    (_, i) => `layers/l${i}.usda`,
  );
  for (const name of names)
    writeScene(path.join(site, name), { blocks: 2, side: 51 });
  writeFileSync(
    path.join(site, "scene.usda"),
    `#usda 1.0\n(\n    subLayers = [\n${names.map((n) => `        @./${n}@`).join(",\n")}\n    ]\n)\n`,
  );
  writeFileSync(
    path.join(site, "bare.html"),
    '<!doctype html><meta charset="utf-8"><title>bare</title>',
  );

  files = await serveFolder(site, { cors: true });
  testPage = await buildTestPage();
  pageServer = await serveFolder(testPage.dir, {
    policy: await windowPolicy(),
  });
  browser = await launchBenchBrowser();
  const urls = names.map((n) => `${files.url}/${n}`);
  console.log(
    `usd layers: a root naming ${layerCount} text layers; ${runs} runs`,
  );
  console.log(
    `machine: ${cpus().length} cores, load average ${loadavg()[0].toFixed(2)} at start (shared machine: figures vary)`,
  );

  const figures = {
    node6: [],
    node16: [],
    bare: [],
    busy: [],
    queued: [],
    answer: [],
    transfer: [],
    phase: [],
    fetch: [],
    parse: [],
  };
  let bytes = 0;
  for (let run = 0; run < runs; run++) {
    figures.node6.push(await nodeFetch(urls, 6));
    figures.node16.push(await nodeFetch(urls, 16));

    const page = await browser.context.newPage();
    await page.goto(`${pageServer.url}/e2e/usd/page/index.html`);
    await page.waitForFunction(() => window.usdReady === true);
    const load = await page.evaluate(workerLoad, `${files.url}/scene.usda`);
    await page.close();
    figures.phase.push(load.phase);
    figures.fetch.push(load.fetchMs);
    figures.parse.push(load.parseMs);

    const bareFetch = async (busyMs) => {
      const bare = await browser.context.newPage();
      await bare.goto(`${files.url}/bare.html`);
      const answer = await bare.evaluate(bareWorkerFetch, [urls, 16, busyMs]);
      await bare.close();
      return answer;
    };
    const b = await bareFetch(0);
    bytes = b.bytes;
    figures.bare.push(b.totalMs);
    for (const key of ["queued", "answer", "transfer"])
      figures[key].push(median(b.entries.map((e) => e[key])));
    const busy = await bareFetch(load.parseMs / load.layers);
    figures.busy.push(busy.totalMs);
    console.log(
      `  run ${run + 1}: node ${figures.node6.at(-1).toFixed(0)} / ${figures.node16.at(-1).toFixed(0)} ms; bare worker ${b.totalMs.toFixed(0)} ms, busy ${busy.totalMs.toFixed(0)} ms ` +
        `(${b.entries.length} requests); load: layer phase ${load.phase.toFixed(0)}, longest request ${load.fetchMs.toFixed(0)}, ` +
        `parse ${load.parseMs.toFixed(0)}, ${load.layers} layers of ${load.layerBytes} bytes, scene handed over ${load.totalMs.toFixed(0)} ms`,
    );
  }

  const ms = (values) =>
    `median ${median(values).toFixed(0)} ms (best ${Math.min(...values).toFixed(0)})`;
  console.log(
    `\n${layerCount} layers, ${(bytes / 2 ** 20).toFixed(1)} MiB, from a loopback file server`,
  );
  console.log(`  node client, 6 at once       ${ms(figures.node6)}`);
  console.log(`  node client, 16 at once      ${ms(figures.node16)}`);
  console.log(`  bare worker, 16 at once      ${ms(figures.bare)}`);
  console.log(
    `    a request's median: waiting to go out ${median(figures.queued).toFixed(0)} ms, answer ${median(figures.answer).toFixed(0)} ms, transfer ${median(figures.transfer).toFixed(0)} ms`,
  );
  console.log(`  bare worker, busy as parsing ${ms(figures.busy)}`);
  console.log(`  load, layer phase            ${ms(figures.phase)}`);
  console.log(`    longest request            ${ms(figures.fetch)}`);
  console.log(`    parse                      ${ms(figures.parse)}`);
} finally {
  await browser?.close();
  await pageServer?.close();
  await files?.close();
  await testPage?.remove();
  rmSync(work, { recursive: true, force: true });
}
