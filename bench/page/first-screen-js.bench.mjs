// JavaScript of the first screen after Brotli: the scripts the browser fetches for the home
// screen (launch gate, then the project list), each compressed as the shell's asset table is
// (Brotli quality 11, 22-bit window), summed. The chunks it did not fetch load on first use and
// are listed apart.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";
import {
  pageDir,
  launchGateGone,
  machineNote,
  openPage,
  requireBuiltPage,
  startWorld,
  createProject,
} from "./measure.mjs";

const targetBytes = 200 * 1024;
const runs = 3;

requireBuiltPage();

function brotliSize(path) {
  return brotliCompressSync(readFileSync(path), {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: 11,
      [constants.BROTLI_PARAM_LGWIN]: 22,
      [constants.BROTLI_PARAM_SIZE_HINT]: readFileSync(path).length,
    },
  }).length;
}

const kB = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;

/** The dist-relative paths of the scripts fetched while the home screen comes up. */
async function firstScreenScripts(world) {
  const { page, close } = await openPage(world.server, world.agent, "/");
  const fetched = new Set();
  try {
    await launchGateGone(page);
    await page.getByRole("list", { name: "Projects" }).getByRole("link").first().waitFor();
    await page.waitForLoadState("networkidle");
    const urls = await page.evaluate(() =>
      performance.getEntriesByType("resource").map((entry) => entry.name),
    );
    urls.push(page.url());
    for (const url of urls) {
      const { origin, pathname } = new URL(url);
      if (origin === world.server.origin && pathname.endsWith(".js")) fetched.add(pathname.slice(1));
    }
  } finally {
    await close();
  }
  return fetched;
}

const world = await startWorld(async (agent) => {
  await createProject(agent, "Orbit garden");
  await createProject(agent, "Hand menu");
  return {};
});
try {
  console.log(machineNote());
  const sets = [];
  for (let run = 0; run < runs; run++) sets.push(await firstScreenScripts(world));
  const first = [...sets[0]].sort();
  const stable = sets.every((set) => set.size === first.length && first.every((path) => set.has(path)));

  const rows = first.map((path) => {
    const file = join(pageDir, path);
    return { path, raw: readFileSync(file).length, brotli: brotliSize(file) };
  });
  const total = rows.reduce((sum, row) => sum + row.brotli, 0);
  const raw = rows.reduce((sum, row) => sum + row.raw, 0);

  console.log(`first screen scripts (${rows.length}, same set in ${runs} loads: ${stable ? "yes" : "no"}):`);
  for (const row of rows) console.log(`  ${row.path}: ${kB(row.raw)} → ${kB(row.brotli)} Brotli`);
  console.log(
    `first screen JavaScript after Brotli: ${kB(total)} (${kB(raw)} before); target under ${kB(targetBytes)}; ` +
      `ratio ${(total / targetBytes).toFixed(2)}`,
  );

  const lazy = readdirSync(join(pageDir, "assets"))
    .filter((name) => name.endsWith(".js") && !sets[0].has(`assets/${name}`))
    .sort()
    .map((name) => {
      const file = join(pageDir, "assets", name);
      return { name, raw: readFileSync(file).length, brotli: brotliSize(file) };
    });
  const lazyTotal = lazy.reduce((sum, row) => sum + row.brotli, 0);
  console.log(`loaded on first use (${lazy.length} chunks, ${kB(lazyTotal)} Brotli in all):`);
  for (const row of lazy) console.log(`  assets/${row.name}: ${kB(row.raw)} → ${kB(row.brotli)} Brotli`);
} finally {
  await world.close();
}
