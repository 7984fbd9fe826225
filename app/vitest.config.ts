import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    environment: "jsdom",
    include: ["tests/**/*.test.{ts,tsx}"],
    // Generous: the suites also run on small, busy machines.
    testTimeout: 20_000,
  },
});
