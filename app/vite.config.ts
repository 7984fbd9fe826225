import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { fileURLToPath } from "node:url";
import { heldStylesheetAttribute } from "./src/frame/launch/pageGate";
import { pageGateMarkup } from "./src/frame/launch/pageGateMarkup";
import { firstScreenStyle } from "./src/frame/launch/pageGateStyle";

// The hosted services' addresses. `make` sets the hosts (the shell's security policy is built from
// the same two values); the key is set only for builds that sign in, so a plain build says sign-in
// is not configured. The policy admits the sign-in domain's subdomains: the service's project
// lives on one.
const hostedAuthDomain = process.env.QUILLMOOR_HOSTED_AUTH_DOMAIN || "auth.quillmoor.example";
const hostedProject = process.env.QUILLMOOR_HOSTED_PROJECT || "quillmoor";
const makerSite = process.env.QUILLMOOR_MAKER_SITE || "quillmoor.example";
const hostedKey = process.env.QUILLMOOR_HOSTED_KEY ?? "";

// Test pages built with this configuration have no gate.
const isGatePage = (path: string) => path === "/index.html";

/** Fills the page's launch gate with the gate's markup and animations. */
function launchGate(): Plugin {
  const placeholder = '<div id="launch-gate"></div>';
  return {
    name: "launch-gate",
    transformIndexHtml(html, { path }) {
      if (!isGatePage(path)) return html;
      if (!html.includes(placeholder)) throw new Error("index.html has no launch gate to fill");
      const { style, gate } = pageGateMarkup();
      return html.replace("</head>", `${style}\n  </head>`).replace(placeholder, gate);
    },
  };
}

/**
 * The built page carries the rules of its first screen (the gate, html and body) in its head and
 * holds its full stylesheet back from the first paint.
 */
function firstScreenFirst(): Plugin {
  return {
    name: "first-screen-style",
    transformIndexHtml: {
      order: "post",
      async handler(html, { path, bundle }) {
        if (!isGatePage(path) || !bundle) return html;
        const link = /<link rel="stylesheet"[^>]*href="\/assets\/index-[^"]*\.css"[^>]*>/.exec(html)?.[0];
        if (!link) throw new Error("index.html has no stylesheet to hold back");
        const rules = await firstScreenStyle(fileURLToPath(new URL("src/index.css", import.meta.url)), html);
        const held = link.replace(/>$/, ` media="print" ${heldStylesheetAttribute}>`);
        return html.replace(link, `<style>${rules}</style>\n    ${held}`);
      },
    },
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), launchGate(), firstScreenFirst()],
  define: {
    "import.meta.env.QUILLMOOR_HOSTED_AUTH_URL": JSON.stringify(
      `https://${hostedProject}.${hostedAuthDomain}`,
    ),
    "import.meta.env.QUILLMOOR_HOSTED_KEY": JSON.stringify(hostedKey),
    "import.meta.env.QUILLMOOR_WEB_API_BASE": JSON.stringify(`https://${makerSite}`),
  },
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
    rolldownOptions: {
      // Entries of their own, off the first screen and found by name: the USD viewer, and the model
      // preview, which ships before the panels that host it (so its lazily loaded viewers and the
      // viewer's WebAssembly module stay in the build).
      input: {
        index: "index.html",
        ModelPreview: "src/content3d/ModelPreview.tsx",
        "usd-viewer": "src/content3d/usd/viewer.ts",
      },
      preserveEntrySignatures: "exports-only",
    },
  },
  // The USD worker is a module worker of its own, importing the module's glue.
  worker: { format: "es" },
});
