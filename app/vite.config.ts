import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { fileURLToPath } from "node:url";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  resolve: {
    alias: {
      // The Markdown renderer's raw-HTML plug-in is never used; see the stand-in.
      "rehype-raw": fileURLToPath(new URL("src/runs/rawHtmlLeftOut.ts", import.meta.url)),
    },
  },
  build: {
    target: "es2022",
    outDir: "dist",
    emptyOutDir: true,
    // Nothing may be inlined: the window's security policy allows scripts by hash and file only.
    assetsInlineLimit: 0,
  },
});
