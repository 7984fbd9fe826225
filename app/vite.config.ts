import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  build: {
    target: "es2022",
    outDir: "dist",
    emptyOutDir: true,
    // Nothing may be inlined: the window's security policy allows scripts by hash and file only.
    assetsInlineLimit: 0,
    rollupOptions: {
      // The USD viewer is a chunk of its own, off the first screen, found by its name.
      input: { index: "index.html", "usd-viewer": "src/content3d/usd/viewer.ts" },
      preserveEntrySignatures: "exports-only",
    },
  },
  // The USD worker is a module worker of its own, importing the module's glue.
  worker: { format: "es" },
});
