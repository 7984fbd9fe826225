import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <main className="grid h-screen place-items-center bg-[#0c0a1a] text-white">Quillmoor</main>
  </StrictMode>,
);
