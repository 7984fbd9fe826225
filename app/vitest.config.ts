import { defineConfig } from "vitest/config";

export default defineConfig({
  // Suites that sign in for real load the stand-ins from beside the page.
  server: { fs: { allow: [".."] } },
  // The maker's site as a plain build has it; sign-in stays unconfigured unless a suite sets it up.
  define: { "import.meta.env.QUILLMOOR_WEB_API_BASE": JSON.stringify("https://quillmoor.example") },
  test: {
    environment: "jsdom",
    include: ["tests/**/*.test.{ts,tsx}"],
    setupFiles: ["tests/support/setup.ts"],
    // Generous: the suites also run on small, busy machines.
    testTimeout: 20_000,
  },
});
