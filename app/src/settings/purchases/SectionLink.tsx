// A link to another settings section by its key.
import { Link } from "@tanstack/react-router";
import type { ReactNode } from "react";

export function SectionLink({ section, children }: { section: string; children: ReactNode }) {
  return (
    <Link to="/settings" search={{ section }} className="text-sky-400 underline">
      {children}
    </Link>
  );
}
