import { readFileSync, readdirSync } from "node:fs";
import { availableParallelism } from "node:os";
import { join } from "node:path";
import { defineConfig } from "vitest/config";

const testFile = /\.test\.tsx?$/;

function testFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return testFiles(path);
    return testFile.test(entry.name) ? [path] : [];
  });
}

// A file that mocks modules needs a module graph of its own: the others share their workers' graph and
// environment, which spares setting up a document and importing the page's modules again per file.
const mocking = testFiles("tests").filter((file) => /\bvi\.(mock|doMock)\(/.test(readFileSync(file, "utf8")));

export default defineConfig({
  // Suites that sign in for real load the stand-ins from beside the page.
  server: { fs: { allow: [".."] } },
  // The maker's site as a plain build has it; sign-in stays unconfigured unless a suite sets it up.
  define: { "import.meta.env.QUILLMOOR_WEB_API_BASE": JSON.stringify("https://quillmoor.example") },
  test: {
    environment: "jsdom",
    setupFiles: ["tests/support/setup.ts"],
    pool: "threads",
    // Half the cores: the run's other suites share the machine, and each worker imports the page again.
    maxWorkers: Math.max(1, Math.floor(availableParallelism() / 2)),
    // Generous: the suites also run on small, busy machines.
    testTimeout: 20_000,
    projects: [
      { extends: true, test: { name: "own modules", include: mocking } },
      {
        extends: true,
        test: {
          name: "shared modules",
          include: ["tests/**/*.test.{ts,tsx}"],
          exclude: mocking,
          isolate: false,
        },
      },
    ],
  },
});
