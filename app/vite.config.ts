import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The hosted services' addresses. `make` sets the hosts (the shell's security policy is built from
// the same two values); the key is set only for builds that sign in, so a plain build says sign-in
// is not configured. The policy admits the sign-in domain's subdomains: the service's project
// lives on one.
const hostedAuthDomain = process.env.QUILLMOOR_HOSTED_AUTH_DOMAIN || "auth.quillmoor.example";
const hostedProject = process.env.QUILLMOOR_HOSTED_PROJECT || "quillmoor";
const makerSite = process.env.QUILLMOOR_MAKER_SITE || "quillmoor.example";
const hostedKey = process.env.QUILLMOOR_HOSTED_KEY ?? "";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  define: {
    "import.meta.env.QUILLMOOR_HOSTED_AUTH_URL": JSON.stringify(
      `https://${hostedProject}.${hostedAuthDomain}`,
    ),
    "import.meta.env.QUILLMOOR_HOSTED_KEY": JSON.stringify(hostedKey),
    "import.meta.env.QUILLMOOR_WEB_API_BASE": JSON.stringify(`https://${makerSite}`),
  },
  build: {
    target: "es2022",
    outDir: "dist",
    emptyOutDir: true,
    // Nothing may be inlined: the window's security policy allows scripts by hash and file only.
    assetsInlineLimit: 0,
  },
});
