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
    rolldownOptions: {
      // The model preview ships before the panels that host it: an input of its own keeps its
      // lazily loaded viewers (and the viewer's WebAssembly module) in the build.
      input: { index: "index.html", ModelPreview: "src/content3d/ModelPreview.tsx" },
    },
  },
});
