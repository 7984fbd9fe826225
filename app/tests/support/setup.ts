import { configure } from "@testing-library/react";

// Lazily loaded chunks (the code editor) can take seconds on a busy machine; waiting longer only
// changes how late a real failure is reported.
configure({ asyncUtilTimeout: 10_000 });
