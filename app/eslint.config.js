import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";

// The page's folders, from the top down; imports point down this list only.
const frame = ["frame"];
const features = [
  "workspace",
  "runs",
  "code",
  "preview",
  "settings",
  "catalogs",
  "content3d",
  "motion",
  "survey",
];
const clients = ["agent", "hosted"];

// The settings, catalogue, preview, 3D content and motion screens, whose reads are not retried
// unless they say so.
const screens = ["settings", "catalogs", "preview", "content3d", "motion"];

/** Forbids relative imports of the named top-level folders of src/, and the named imports given. */
function importsNone(folders, why, paths = []) {
  return {
    "no-restricted-imports": [
      "error",
      { patterns: [{ regex: `^(\\.\\./)+(${folders.join("|")})(/|$)`, message: why }], paths },
    ],
  };
}

export default tseslint.config(
  { ignores: ["dist", "dist-hosted", "node_modules", "test-results", "src/**/*.wasm.js", "public"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    // Browser suites run in Node; their init scripts run in the page.
    files: ["e2e/**/*.mjs"],
    languageOptions: {
      globals: Object.fromEntries(
        ["process", "console", "URL", "fetch", "setTimeout", "clearTimeout", "window", "document"].map(
          (name) => [name, "readonly"],
        ),
      ),
    },
  },
  {
    files: ["**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  {
    files: [`src/{${features.join(",")}}/**/*.{ts,tsx}`],
    rules: importsNone(frame, "Features never import the frame; the frame imports them."),
  },
  {
    files: [`src/{${screens.join(",")}}/**/*.{ts,tsx}`],
    rules: importsNone(frame, "Features never import the frame; the frame imports them.", [
      {
        name: "@tanstack/react-query",
        importNames: ["useQuery", "useInfiniteQuery", "useQueries", "useSuspenseQuery"],
        message: "Read through ui/queries, which does not retry a failed read unless the query says so.",
      },
    ]),
  },
  {
    files: ["src/hosted/**/*.{ts,tsx}"],
    rules: importsNone([...frame, ...features], "The hosted clients never import the frame or a feature."),
  },
  {
    files: ["src/agent/**/*.{ts,tsx}"],
    rules: importsNone(
      [...frame, ...features, "hosted", "ui"],
      "The agent client imports only the shell bridge and its own modules.",
    ),
  },
  {
    files: ["src/ui/**/*.{ts,tsx}"],
    rules: importsNone(
      [...frame, ...features, ...clients],
      "Shared ui pieces never import clients or features.",
    ),
  },
  {
    // Paths, ids and names come from files, the agent and the user: `toString` is a file name too.
    files: ["src/code/**/*.{ts,tsx}"],
    rules: {
      "no-restricted-syntax": [
        "error",
        {
          selector: "BinaryExpression[operator='in']",
          message: "Look outside names up in a Map, or with Object.hasOwn; `in` finds inherited members.",
        },
        {
          selector: "TSTypeReference[typeName.name='Record']",
          message: "Keep data keyed by outside names in a Map; a plain record inherits `constructor`.",
        },
      ],
    },
  },
  {
    files: ["src/shell/**/*.{ts,tsx}"],
    rules: importsNone(
      [...frame, ...features, ...clients, "ui"],
      "The shell bridge imports nothing else of the page.",
    ),
  },
);
