// Receives the progress of a long statement in percent, on the thread that
// runs the statement, only when the percentage changes.
package com.loma.sql;

public interface ProgressIndicator {
    void progress(int percent);
}
